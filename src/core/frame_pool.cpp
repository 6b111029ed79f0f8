#include "core/frame_pool.hpp"

#include <atomic>
#include <iterator>
#include <mutex>

#include "platform/memory.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A held block is poisoned, so that a use after its matrix was freed is still
// reported as one.
#define ZELTO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZELTO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZELTO_POISON(p, n) ((void)(p), (void)(n))
#define ZELTO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zelto::core {

FramePool::FramePool(std::size_t capacity, std::size_t min_block) : capacity_(capacity), min_block_(min_block) {}

FramePool::~FramePool() {
    for (const Block& b : free_) {
        ZELTO_UNPOISON(b.data, b.size);
        cv::fastFree(b.data);
    }
}

cv::UMatData* FramePool::allocate(int dims, const int* sizes, int type, void* data, std::size_t* step, cv::AccessFlag,
                                  cv::UMatUsageFlags) const {
    // Rows are packed (each step the size of what lies below it), unless the
    // caller brings its own data with steps of its own.
    std::size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
        if (step) {
            if (data && step[i] != cv::Mat::AUTO_STEP) {
                CV_Assert(total <= step[i]);
                total = step[i];
            } else {
                step[i] = total;
            }
        }
        total *= static_cast<std::size_t>(sizes[i]);
    }
    void* block = data;
    if (!block) block = take(total);
    if (!block) block = cv::fastMalloc(total);
    // The header is made and read under the lock: OpenCV's thread pool can
    // make a matrix on one thread and hand it to another through atomics of
    // its own, which a race checker cannot see; the lock orders the two.
    std::lock_guard guard(lock_);
    auto* u = new cv::UMatData(this);
    u->data = u->origdata = static_cast<uchar*>(block);
    u->size = total;
    if (data) u->flags |= cv::UMatData::USER_ALLOCATED;
    return u;
}

bool FramePool::allocate(cv::UMatData* data, cv::AccessFlag, cv::UMatUsageFlags) const { return data != nullptr; }

void FramePool::deallocate(cv::UMatData* u) const {
    if (!u) return;
    void* block = nullptr;
    std::size_t size = 0;
    {
        std::lock_guard guard(lock_);
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            block = u->origdata;
            size = u->size;
            u->origdata = nullptr;
        }
    }
    delete u;
    if (block) keep(block, size);
}

void* FramePool::take(std::size_t size) const {
    if (size < min_block_) return nullptr;
    std::lock_guard guard(lock_);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->size != size) continue;
        void* data = it->data;
        held_ -= size;
        ++reused_;
        free_.erase(it);
        ZELTO_UNPOISON(data, size);
        return data;
    }
    return nullptr;
}

void FramePool::keep(void* data, std::size_t size) const {
    if (size < min_block_ || size > capacity_) {
        cv::fastFree(data);
        return;
    }
    std::list<Block> dropped;
    {
        std::lock_guard guard(lock_);
        ZELTO_POISON(data, size);
        free_.push_front({size, data});
        held_ += size;
        while (held_ > capacity_) {
            held_ -= free_.back().size;
            dropped.splice(dropped.begin(), free_, std::prev(free_.end()));
        }
    }
    // Freed outside the lock: handing pages back to the system can take a while.
    for (const Block& b : dropped) {
        ZELTO_UNPOISON(b.data, b.size);
        cv::fastFree(b.data);
    }
}

std::size_t FramePool::held_bytes() const {
    std::lock_guard guard(lock_);
    return held_;
}

std::size_t FramePool::reused() const {
    std::lock_guard guard(lock_);
    return reused_;
}

void FramePool::release() const {
    std::list<Block> dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(free_);
        held_ = 0;
    }
    for (const Block& b : dropped) {
        ZELTO_UNPOISON(b.data, b.size);
        cv::fastFree(b.data);
    }
}

namespace {
std::atomic<const FramePool*> process_pool{nullptr};
}  // namespace

void use_frame_pool() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: matrices in static objects are freed after any
        // destructor of this file would have run.
        static FramePool* pool = new FramePool();
        cv::Mat::setDefaultAllocator(pool);
        process_pool.store(pool);
    });
}

const FramePool* frame_pool() { return process_pool.load(); }

void release_frames() {
    if (const FramePool* pool = frame_pool()) pool->release();
    // A freed frame's pages stay in the heap of the thread that freed it.
    platform::give_back_freed_memory();
}

}  // namespace zelto::core
