#pragma once

// The bridge's tests look behind the door: the engine root and the file
// reader a bridge keeps, which no shell can reach.

#include <memory>

#include "app/Common/bridge/MainController_Bridge.h"
#include "ui/texture/BgFileReader.h"
#include "core/MainApp.h"

class BridgeTestPeer {
public:
    static std::shared_ptr<MainApp> engine(const MainController_Bridge& bridge) {
        return bridge._mainCtrl();
    }
    static BgFileReader* fileReader(const MainController_Bridge& bridge) {
        return bridge.fileReader_.get();
    }
};
