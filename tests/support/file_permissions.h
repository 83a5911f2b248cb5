// File permissions as a user without privileges meets them, in tests that
// may run as root: root reads any file, whatever its mode, through two
// capabilities. While a FilePermissionsHold lives, the calling thread has
// them no longer (the process keeps them and gets them back after), so a
// file of mode 000 is as unreadable to it as to any user.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvtest {

class FilePermissionsHold {
public:
    FilePermissionsHold()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, before_) != 0) return;
        __user_cap_data_struct without[2] = {before_[0], before_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) without[cap / 32].effective &= ~(1u << (cap % 32));
        held_ = syscall(SYS_capset, &header_, without) == 0;
    }
    ~FilePermissionsHold()
    {
        if (held_) syscall(SYS_capset, &header_, before_);
    }
    FilePermissionsHold(const FilePermissionsHold&) = delete;
    FilePermissionsHold& operator=(const FilePermissionsHold&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct before_[2]{};
    bool held_ = false;
};

}  // namespace kvtest
