#!/usr/bin/env python3
"""Asks an X11 window to close the way a window manager's close button does: a WM_PROTOCOLS
client message carrying WM_DELETE_WINDOW, sent straight to the window (no window manager runs
under the test display).

Usage: send_close_request.py WINDOW_ID   (the display comes from $DISPLAY)
"""
import sys

from Xlib import X, display, error, protocol


def main():
    window_id = int(sys.argv[1], 0)
    connection = display.Display()
    window = connection.create_resource_object("window", window_id)
    request = protocol.event.ClientMessage(
        window=window,
        client_type=connection.intern_atom("WM_PROTOCOLS"),
        data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]),
    )
    failure = error.CatchError()
    window.send_event(request, event_mask=X.NoEventMask, onerror=failure)
    # A round trip, not a flush: closing the connection straight after a flush now and then
    # lost the request. The round trip also brings back the error of a bad window id.
    connection.sync()
    connection.close()
    if failure.get_error() is not None:
        sys.exit(f"the close request was refused: {failure.get_error()}")


if __name__ == "__main__":
    main()
