#pragma once

namespace Fast::Tavro {

class NriInteropContext;
struct NriInteropAccess;

// The backend's facade of the PICA pipeline bridge. Only its interop adapter exists so far; the facade
// itself (initialisation, pipelines, owned draws) is not part of this build yet.
class NriPicaPipelineBridge {
public:
    // Written over the context and access types so that tests can stand in recording ones.
    template <class Context, class Access>
    class InteropAdapterOver;
    using InteropAdapter = InteropAdapterOver<NriInteropContext, NriInteropAccess>;
};

}  // namespace Fast::Tavro
