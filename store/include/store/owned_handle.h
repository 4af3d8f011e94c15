// Handles of the configuration server owned by one variable: released when it goes out of
// scope, so that no walk leaves a handle live.
#ifndef KESTRUM_STORE_LAYER_OWNED_HANDLE_H
#define KESTRUM_STORE_LAYER_OWNED_HANDLE_H

#include "kestrum/config_server.h"

// An item or collection handle, disposed of through IviConfig_DisposeHandle.
class OwnedHandle
{
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(IviHandle handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle &&other) noexcept : handle_(other.release()) {}
    OwnedHandle &operator=(OwnedHandle &&other) noexcept;
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    ~OwnedHandle()
    {
        dispose();
    }

    IviHandle get() const
    {
        return handle_;
    }
    // For a call that hands out a handle: disposes of the one held, and takes the new one.
    IviHandle *receive();
    // Gives the handle up without disposing of it.
    IviHandle release();
    // Disposes of the handle now; the library's status, success when none is held.
    IviStatus dispose();

  private:
    IviHandle handle_ = 0;
};

// A configuration made by IviConfig_Initialize, closed through IviConfig_Close.
class OwnedConfiguration
{
  public:
    OwnedConfiguration() = default;
    OwnedConfiguration(const OwnedConfiguration &) = delete;
    OwnedConfiguration &operator=(const OwnedConfiguration &) = delete;
    ~OwnedConfiguration()
    {
        close();
    }

    IviHandle get() const
    {
        return handle_;
    }
    IviHandle *receive();
    IviHandle release();
    void close();

  private:
    IviHandle handle_ = 0;
};

#endif
