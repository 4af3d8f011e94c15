// Handles of the configuration server owned by one variable: released when it goes out of
// scope, so that no walk leaves a handle live.
#ifndef KESTRUM_STORE_LAYER_OWNED_HANDLE_H
#define KESTRUM_STORE_LAYER_OWNED_HANDLE_H

#include "kestrum/config_server.h"

// How each kind of handle is released: an item or collection through IviConfig_DisposeHandle,
// a configuration through IviConfig_Close. Each answers success, doing nothing, when the
// library lacks the entry point (a library bound at run time may).
struct HandleDisposal {
    static IviStatus release(IviHandle handle);
};
struct ConfigurationClosing {
    static IviStatus release(IviHandle handle);
};

template <typename Release> class Owned
{
  public:
    Owned() = default;
    explicit Owned(IviHandle handle) : handle_(handle) {}
    Owned(Owned &&other) noexcept : handle_(other.release()) {}
    Owned &operator=(Owned &&other) noexcept
    {
        if (this != &other) {
            dispose();
            handle_ = other.release();
        }
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned()
    {
        dispose();
    }

    IviHandle get() const
    {
        return handle_;
    }
    // For a call that hands out a handle: releases the one held, and takes the new one.
    IviHandle *receive()
    {
        dispose();
        return &handle_;
    }
    // Gives the handle up without releasing it.
    IviHandle release()
    {
        IviHandle handle = handle_;
        handle_ = 0;
        return handle;
    }
    // Releases the handle now; the library's status, success when none is held.
    IviStatus dispose()
    {
        return handle_ == 0 ? IVICONFIG_SUCCESS : Release::release(release());
    }

  private:
    IviHandle handle_ = 0;
};

using OwnedHandle = Owned<HandleDisposal>;
using OwnedConfiguration = Owned<ConfigurationClosing>;

#endif
