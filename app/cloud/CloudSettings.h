#pragma once

/// Settings of the shell's download side.
class CloudSettings {
public:
    /// Seconds a status request may take.
    static inline long statusTimeoutSeconds = 10;
};
