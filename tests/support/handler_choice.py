#!/usr/bin/env python3
"""Which yt-dlp handler takes each address, in yt-dlp's default order and in a given one.

Usage: handler_choice.py ORDER ADDRESS...
Prints one line per address: "<address> <default handler> <handler under ORDER>", and a first
line "same-set" or "different-set" telling whether ORDER keeps exactly the default handlers.
"""
import sys

from yt_dlp.extractor import gen_extractor_classes
from yt_dlp.utils import orderedSet_from_options


def main():
    order, addresses = sys.argv[1], sys.argv[2:]
    handlers = {ie.IE_NAME.lower(): ie for ie in gen_extractor_classes()}
    default = [name for name, ie in handlers.items() if ie._ENABLED]
    ordered = orderedSet_from_options(order.split(","), {"all": list(handlers), "default": default},
                                      use_regex=True)
    print("same-set" if sorted(ordered) == sorted(default) else "different-set")

    def first_taker(names, address):
        return next((name for name in names if handlers[name].suitable(address)), "none")

    for address in addresses:
        print(address, first_taker(default, address), first_taker(ordered, address))


if __name__ == "__main__":
    main()
