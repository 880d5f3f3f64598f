/*
 * Creates the default silhouette model here, where its type is complete.
 */
#include "core/EngineComponents.h"

#include "core/SilhouetteModel.h"

std::shared_ptr<SilhouetteModel> ComponentFactory::createSilhouetteModel() {
    return std::make_shared<SilhouetteModel>();
}
