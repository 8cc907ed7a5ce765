#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/session.h"

namespace blankwatch {
namespace {

// What reaches descriptor 2 while action runs, read from a file put in its place.
std::string error_stream_of(void (*action)())
{
    char path[] = "/tmp/blankwatch-stderr-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    action();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    return bytes;
}

long resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The overlay's still is the largest block a run frees; a frame or a
// judgement's buffers freed after it still go back to the system.
TEST(FreedMemory, AFrameFreedAfterAScreenStillGoesBackToTheSystem)
{
    prepare_process_for_desktop();
    constexpr std::size_t still_bytes = 16u << 20;
    constexpr std::size_t frame_bytes = 8u << 20;
    void* still = std::malloc(still_bytes);
    ASSERT_NE(still, nullptr);
    std::memset(still, 1, still_bytes);
    std::free(still);
    const long before = resident_bytes();
    void* frame = std::malloc(frame_bytes);
    ASSERT_NE(frame, nullptr);
    std::memset(frame, 1, frame_bytes);
    EXPECT_GT(resident_bytes() - before, static_cast<long>(frame_bytes / 2)) << "the frame was not touched";
    std::free(frame);
    EXPECT_LT(resident_bytes() - before, static_cast<long>(frame_bytes / 4));
}

TEST(ErrorStream, MutedDropsWhatALibraryWritesAndComesBackAfter)
{
    const std::string written = error_stream_of([] {
        print_error_line("前");
        // As libpng does: straight to stderr, unbuffered, and to the descriptor itself.
        with_error_stream_muted([] {
            std::fputs("libpng error: Read Error\n", stderr);
            (void)!write(2, "raw\n", 4);
        });
        std::fputs("C 库\n", stderr);
        print_error_line("后");
    });
    EXPECT_EQ(written, "前\nC 库\n后\n");
}

TEST(ErrorStream, ComesBackWhenTheActionThrows)
{
    const std::string written = error_stream_of([] {
        try {
            with_error_stream_muted([] { throw 1; });
        } catch (int) {
        }
        print_error_line("后");
    });
    EXPECT_EQ(written, "后\n");
}

}  // namespace
}  // namespace blankwatch
