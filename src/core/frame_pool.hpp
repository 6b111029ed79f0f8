#pragma once
// Large image blocks kept for reuse.
//
// Every grab makes a frame of megabytes, and every look at it makes gray
// copies, pyramids and spectra of the same few sizes, only to free them a
// moment later. Windows' heap gives blocks that large straight from the
// system and hands them back on free, so each one is fresh pages to fault in
// and clear, which cost more than the work on them. FramePool is an OpenCV
// matrix allocator that keeps freed blocks of at least `min_block` bytes, up to
// `capacity` bytes in all (the least recently freed go first), and hands one
// back to the next matrix of exactly its size.
#include <cstddef>
#include <list>
#include <mutex>

#include <opencv2/core/mat.hpp>

namespace zelto::core {

class FramePool final : public cv::MatAllocator {
public:
    static constexpr std::size_t kDefaultCapacity = 96u << 20;
    static constexpr std::size_t kDefaultMinBlock = 256u << 10;

    explicit FramePool(std::size_t capacity = kDefaultCapacity, std::size_t min_block = kDefaultMinBlock);
    ~FramePool() override;
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override;
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
    void deallocate(cv::UMatData* data) const override;

    // Bytes of freed blocks held now, and how many allocations a held block served.
    std::size_t held_bytes() const;
    std::size_t reused() const;
    // Frees every held block, for when no frames are made for a while.
    void release() const;

private:
    struct Block {
        std::size_t size;
        void* data;
    };
    void* take(std::size_t size) const;
    void keep(void* data, std::size_t size) const;

    const std::size_t capacity_;
    const std::size_t min_block_;
    mutable std::mutex lock_;
    mutable std::list<Block> free_;  // most recently freed first
    mutable std::size_t held_ = 0;
    mutable std::size_t reused_ = 0;
};

// The process's pool, made the default allocator of every new matrix on the
// first call (later calls do nothing). It lives until the process ends, so
// that matrices freed during exit still find it.
void use_frame_pool();
// That pool, none before use_frame_pool().
const FramePool* frame_pool();
// Gives back what frames took, for when no run makes any for a while: the
// process pool's held blocks and, where the C library keeps freed pages in its
// heaps (glibc), those pages too.
void release_frames();

}  // namespace zelto::core
