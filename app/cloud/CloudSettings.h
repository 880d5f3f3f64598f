#pragma once

#include <string>
#include <vector>

/// Settings of the shell's download side.
class CloudSettings {
public:
    /// Base addresses of the content service, tried in order for every batch
    /// (two CDN endpoints, then the content endpoint). HTTPS; plain HTTP is
    /// accepted for loopback addresses only. Empty until configured.
    static std::vector<std::string>& contentServers();
    /// Seconds a status request may take.
    static inline long statusTimeoutSeconds = 10;
};
