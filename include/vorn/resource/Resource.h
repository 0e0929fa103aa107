#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Vorn {

struct ResourceInitData;

// A typed resource made by a registered factory. The dirty flag is set once and never cleared: a
// dirty resource is replaced by a new object on its next load.
class IResource {
public:
    inline static const std::string gAltAssetPrefix = "alt/";

    explicit IResource(std::shared_ptr<ResourceInitData> initData);
    virtual ~IResource();
    IResource(const IResource&) = delete;
    IResource& operator=(const IResource&) = delete;

    virtual void* GetRawPointer() = 0;
    virtual std::size_t GetPointerSize() = 0;

    std::shared_ptr<ResourceInitData> GetInitData();
    bool IsDirty();
    void Dirty();

private:
    std::shared_ptr<ResourceInitData> mInitData;
    bool mIsDirty = false;
};

template <typename T>
class Resource : public IResource {
public:
    using IResource::IResource;

    void* GetRawPointer() override { return static_cast<void*>(GetPointer()); }
    virtual T* GetPointer() = 0;
};

}  // namespace Vorn
