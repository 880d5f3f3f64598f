/*
 * Keeps one list of content servers for the process, empty at first.
 */
#include "cloud/CloudSettings.h"

std::vector<std::string>& CloudSettings::contentServers() {
    static std::vector<std::string> servers;
    return servers;
}
