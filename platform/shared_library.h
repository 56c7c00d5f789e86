#pragma once
// A shared library opened while the program runs. The network and crypto libraries are opened
// this way so that their loading is paid by the first transfer, not by every start before the
// window shows.

#include <memory>

namespace qv {

class SharedLibrary {
  public:
    /// Opens the library called `name` with the given major version ("curl", 4) where the
    /// system's loader finds it; throws qv::Exception (kind Os) naming the library when it
    /// cannot.
    static SharedLibrary Open(const char* name, int majorVersion);

    /// Points `function` at the library's `symbol`; throws qv::Exception (kind Os) when the
    /// library has none of that name.
    template <typename Function>
    void Resolve(Function*& function, const char* symbol) const {
        function = reinterpret_cast<Function*>(Find(symbol));
    }

  private:
    struct Closer {
        void operator()(void* handle) const noexcept;
    };
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* Find(const char* symbol) const;

    std::unique_ptr<void, Closer> handle_;
};

}  // namespace qv
