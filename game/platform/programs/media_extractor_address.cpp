// Which addresses may reach yt-dlp: web addresses only, and none that smuggles settings to it.
#include <strings.h>

#include <algorithm>
#include <cctype>

#include "platform/programs/media_extractor.h"

namespace media_extractor {
namespace {

// yt-dlp reads request headers (a proxy among them) from a fragment that carries this mark.
constexpr std::string_view SMUGGLE_MARK = "__youtubedl_smuggle";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for anything else. The cast to
// unsigned char is needed because tolower is undefined for negative char values.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Lower case, with every "%XX" decoded, however often it was encoded.
std::string plain(std::string_view text) {
    std::string decoded(text);
    // Each pass peels one layer of encoding: "%255F" becomes "%5F", then "_". A pass that decodes
    // anything shortens the text, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        std::string next;
        next.reserve(decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            if (decoded[i] == '%' && i + 2 < decoded.size() && hex_value(decoded[i + 1]) >= 0 &&
                hex_value(decoded[i + 2]) >= 0) {
                next.push_back(
                    static_cast<char>(hex_value(decoded[i + 1]) * 16 + hex_value(decoded[i + 2])));
                i += 2;
                changed = true;
                continue;
            }
            next.push_back(decoded[i]);
        }
        decoded = std::move(next);
    }
    std::transform(decoded.begin(), decoded.end(), decoded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return decoded;
}

}  // namespace

AddressCheck check_address(std::string_view address) {
    std::string_view rest;
    // The two schemes differ at their fifth character, so at most one matches. When neither does,
    // `rest` stays empty and the host test below refuses the address.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (starts_with_ignoring_case(address, scheme)) {
            rest = address.substr(scheme.size());
        }
    }
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty()) {
        return AddressCheck::not_web;
    }
    if (const std::size_t hash = address.find('#'); hash != std::string_view::npos) {
        if (plain(address.substr(hash)).find(SMUGGLE_MARK) != std::string::npos) {
            return AddressCheck::smuggles_settings;
        }
    }
    return AddressCheck::web;
}

}  // namespace media_extractor
