// Files that are no regular file, as a user may name them where the program
// expects a scan or an experiment: a named pipe with no writer (opening it to
// read waits until one comes), a device that never ends, a unix socket, and
// a symbolic link to a pipe. A test that still opened one of them would hang;
// PipeRescue ends such a wait after two seconds and fails the test. What is
// refused at once is judged by that, not by a clock, which a loaded machine
// can slow down many times over: kHang only tells a hang (a device read to
// its end never ends) from a refusal.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvtest {

// Longer than any refusal takes on a loaded machine, far shorter than a hang.
inline constexpr auto kHang = std::chrono::seconds(20);

struct SpecialFile {
    std::string what;  // for the test's trace
    std::string path;
};

// In `dir`: "pipe<ending>", "socket<ending>", "zero<ending>" (a link to
// /dev/zero) and "linked pipe<ending>" (a link to the pipe).
inline std::vector<SpecialFile> MakeSpecialFiles(const std::string& dir, const std::string& ending)
{
    const std::string pipe = dir + "/pipe" + ending;
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const std::string socket = dir + "/socket" + ending;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(socket.size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);  // the socket file stays
    std::filesystem::create_symlink("/dev/zero", dir + "/zero" + ending);
    std::filesystem::create_symlink(pipe, dir + "/linked pipe" + ending);
    return {{"named pipe", pipe}, {"unix socket", socket}, {"device", dir + "/zero" + ending},
            {"link to a named pipe", dir + "/linked pipe" + ending}};
}

// While it lives, a reader that has waited two seconds on one of the pipes is
// let go: a writer comes and leaves at once, and the reader sees the end.
// A reader let go fails the test: it opened the pipe instead of refusing it.
class PipeRescue {
public:
    explicit PipeRescue(const std::vector<SpecialFile>& files) : thread_([this] { Run(); })
    {
        std::lock_guard lock(mutex_);
        struct stat st;
        for (const SpecialFile& f : files)
            if (::stat(f.path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) pipes_.push_back(f.path);
    }
    ~PipeRescue()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
        EXPECT_EQ(letGo_, 0) << "a reader waited on a named pipe";
    }
    PipeRescue(const PipeRescue&) = delete;
    PipeRescue& operator=(const PipeRescue&) = delete;

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(2), [this] { return done_; })) return;
        while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; }))
            for (const std::string& p : pipes_) {
                const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no reader waits
                if (fd >= 0) {
                    ++letGo_;
                    ::close(fd);
                }
            }
    }
    std::vector<std::string> pipes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    int letGo_ = 0;
    std::thread thread_;
};

// Makes the files of MakeSpecialFiles and calls check(file) for each, under
// a PipeRescue, expecting none to hang.
template <class Check>
void ForEachSpecialFile(const std::string& dir, const std::string& ending, Check check)
{
    const auto files = MakeSpecialFiles(dir, ending);
    const PipeRescue rescue(files);
    for (const SpecialFile& f : files) {
        SCOPED_TRACE(f.what);
        const auto start = std::chrono::steady_clock::now();
        check(f);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHang);
    }
}

}  // namespace kvtest
