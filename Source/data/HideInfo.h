#pragma once
// Which parts of an instance's model are drawn, and the named sets of part replacements. A part
// whose name contains an excludeAssets text is hidden unless includeAssets names it exactly; its
// children are tested by their own names. An override set maps a drawn part's name to the name
// of the part drawn in its place (InstanceComponent::setUpAssets applies both).
//
// A pooled record (256 objects per chunk), held by InstanceComponent through kj::SharedPtr.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

class HideInfo : public kj::ObjectPoolAllocated<HideInfo, 256> {
public:
    // Set name -> (part name -> replacing part name).
    using OverrideSets = kj::Hash<kj::String, kj::Hash<kj::String, kj::String>>;

    virtual ~HideInfo();

    kj::Array<kj::String> includeAssets;
    kj::Array<kj::String> excludeAssets;
    kj::SharedPtr<OverrideSets> assetOverrideSets;
};
KJ_DECLARE_CLASS(HideInfo);
