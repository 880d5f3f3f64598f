// The link reader: an orvanta:// link from the command line, a browser or
// the single-instance socket, and the viewpoint text the engine sends with
// "viewpoint changed"; server addresses from the settings.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "shell/AppLink.h"
#include "shell/CommandHandler.h"
#include "shell/ShellViewPoint.h"
#include "shell/UrlHandOver.h"
#include "shell/WebAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto link = AppLink::parse(text)) {
        if (const auto viewpoint = shell::ViewPoint::fromQueryItems(&link->queryItems))
            (void)viewpoint->description();
        (void)shell::AziAlt::fromQueryItems(&link->queryItems);
        (void)queryItemValue(&link->queryItems, "image");
    }
    UrlHandOver handOver;
    (void)handOver.openUrl(text);
    if (const auto changed = shell::ViewPoint::fromChangedQuery(text))
        (void)changed->description();
    (void)CommandHandler::isWebAddress(text);
    if (const auto address = WebAddress::parse(text))
        (void)address->hasLoopbackHost();
    (void)isAllowedServerAddress(text);
    return 0;
}
