// The handles of one element: most elements have one to three at a time (an item and the
// collections it owns), so these stand inline and only a longer list takes memory of its own.
#ifndef KESTRUM_CONFIG_SERVER_HANDLE_LIST_H
#define KESTRUM_CONFIG_SERVER_HANDLE_LIST_H

#include "kestrum/config_server.h"

#include <cstddef>
#include <vector>

namespace config_server
{

class HandleList
{
  public:
    IviHandle *begin()
    {
        return data();
    }
    IviHandle *end()
    {
        return data() + size_;
    }
    const IviHandle *begin() const
    {
        return data();
    }
    const IviHandle *end() const
    {
        return data() + size_;
    }
    std::size_t size() const
    {
        return size_;
    }
    bool empty() const
    {
        return size_ == 0;
    }
    IviHandle &operator[](std::size_t index)
    {
        return data()[index];
    }
    IviHandle back() const
    {
        return data()[size_ - 1];
    }

    // May throw std::bad_alloc, leaving the list as it was.
    void push_back(IviHandle handle)
    {
        if (spilled_.empty() && size_ < inlineCapacity) {
            inline_[size_++] = handle;
            return;
        }
        if (spilled_.empty()) {
            std::vector<IviHandle> moved(inline_, inline_ + size_);
            moved.push_back(handle);
            spilled_ = std::move(moved);
        } else {
            spilled_.push_back(handle);
        }
        ++size_;
    }

    void pop_back()
    {
        --size_;
        if (!spilled_.empty())
            spilled_.pop_back();
    }

  private:
    static constexpr std::size_t inlineCapacity = 4;

    IviHandle *data()
    {
        return spilled_.empty() ? inline_ : spilled_.data();
    }
    const IviHandle *data() const
    {
        return spilled_.empty() ? inline_ : spilled_.data();
    }

    IviHandle inline_[inlineCapacity] = {};
    std::vector<IviHandle> spilled_; // every handle, once there were more than fit inline
    std::size_t size_ = 0;
};

} // namespace config_server

#endif
