#include "store/owned_handle.h"

#include "store/entry_points.h"

OwnedHandle &OwnedHandle::operator=(OwnedHandle &&other) noexcept
{
    if (this != &other) {
        dispose();
        handle_ = other.release();
    }
    return *this;
}

IviHandle *OwnedHandle::receive()
{
    dispose();
    return &handle_;
}

IviHandle OwnedHandle::release()
{
    IviHandle handle = handle_;
    handle_ = 0;
    return handle;
}

IviStatus OwnedHandle::dispose()
{
    // A library bound at run time may lack the entry point; its handles then stay live.
    if (handle_ == 0 || server.DisposeHandle == nullptr)
        return IVICONFIG_SUCCESS;
    return server.DisposeHandle(release());
}

IviHandle *OwnedConfiguration::receive()
{
    close();
    return &handle_;
}

IviHandle OwnedConfiguration::release()
{
    IviHandle handle = handle_;
    handle_ = 0;
    return handle;
}

void OwnedConfiguration::close()
{
    if (handle_ != 0 && server.Close != nullptr)
        server.Close(release());
}
