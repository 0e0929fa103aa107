/*
 * Keeps a resource's init data and its dirty flag; nothing here clears the flag, so a reload has
 * to put a new object in its place.
 */
#include "vorn/resource/Resource.h"

#include <spdlog/spdlog.h>

#include "vorn/resource/ResourceInitData.h"

namespace Vorn {

IResource::IResource(std::shared_ptr<ResourceInitData> initData) : mInitData(std::move(initData)) {}

IResource::~IResource() {
    if (mInitData) SPDLOG_TRACE("Resource Unloaded: {}\n", mInitData->Path);
}

std::shared_ptr<ResourceInitData> IResource::GetInitData() { return mInitData; }

bool IResource::IsDirty() { return mIsDirty; }

void IResource::Dirty() { mIsDirty = true; }

}  // namespace Vorn
