#include "core/frame_pool.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <opencv2/core.hpp>

namespace zelto::core {
namespace {

constexpr std::size_t kMiB = 1u << 20;

class FramePoolTest : public ::testing::Test {
protected:
    FramePool pool{8 * kMiB, 64 * 1024};

    // A matrix of `rows` x 1000 bytes from the pool.
    cv::Mat make(int rows) {
        cv::Mat m;
        m.allocator = &pool;
        m.create(rows, 1000, CV_8UC1);
        return m;
    }
};

TEST_F(FramePoolTest, AFreedBlockServesTheNextMatrixOfItsSizeOnly) {
    const uchar* first = nullptr;
    {
        cv::Mat a = make(1000);
        first = a.data;
    }
    EXPECT_EQ(pool.held_bytes(), 1000u * 1000u);

    cv::Mat other = make(999);
    EXPECT_NE(other.data, first);
    cv::Mat same = make(1000);
    EXPECT_EQ(same.data, first);
    EXPECT_EQ(pool.reused(), 1u);
    EXPECT_EQ(pool.held_bytes(), 0u);

    // The block is in use: a second matrix of that size gets its own.
    cv::Mat again = make(1000);
    EXPECT_NE(again.data, same.data);
}

TEST_F(FramePoolTest, SmallBlocksAreNotHeld) {
    { cv::Mat small = make(10); }
    EXPECT_EQ(pool.held_bytes(), 0u);
}

TEST_F(FramePoolTest, TheLeastRecentlyFreedGoFirstPastTheCapacity) {
    // Three blocks of 3, 3.1 and 3.2 MB freed in turn into 8 MB.
    const int rows[] = {3000, 3100, 3200};
    const uchar* data[3] = {};
    {
        std::vector<cv::Mat> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(make(rows[i]));
            data[i] = held.back().data;
        }
    }
    EXPECT_LE(pool.held_bytes(), 8 * kMiB);
    EXPECT_EQ(pool.held_bytes(), (3100u + 3200u) * 1000u);
    cv::Mat newest = make(3200);
    EXPECT_EQ(newest.data, data[2]);
    cv::Mat oldest = make(3000);
    EXPECT_EQ(pool.reused(), 1u);
}

TEST_F(FramePoolTest, MatricesSharedOutAcrossThreadsNeverShareABlock) {
    // Each thread fills its matrices with its own mark and checks that no other
    // thread wrote into them while they were its own.
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                cv::Mat a = make(300 + (i % 2) * 10);
                a.setTo(cv::Scalar(t + 1));
                cv::Mat b = a.clone();
                cv::Mat c = make(300);
                c.setTo(cv::Scalar(t + 1));
                if (cv::countNonZero(a != t + 1) != 0 || cv::countNonZero(c != t + 1) != 0) ++bad[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
    EXPECT_GT(pool.reused(), 0u);
    EXPECT_LE(pool.held_bytes(), 8 * kMiB);
}

TEST_F(FramePoolTest, ReleaseFreesEveryHeldBlockAndTheNextMatrixGetsItsOwn) {
    { cv::Mat a = make(1000), b = make(2000); }
    EXPECT_EQ(pool.held_bytes(), 3000u * 1000u);
    pool.release();
    EXPECT_EQ(pool.held_bytes(), 0u);
    cv::Mat after = make(1000);
    EXPECT_EQ(pool.reused(), 0u);
    after.release();
    EXPECT_EQ(pool.held_bytes(), 1000u * 1000u);  // still a pool
}

TEST(FramePool, TheProcessPoolBecomesTheDefaultAllocatorOnce) {
    use_frame_pool();
    const cv::MatAllocator* installed = cv::Mat::getDefaultAllocator();
    EXPECT_NE(dynamic_cast<const FramePool*>(installed), nullptr);
    use_frame_pool();
    EXPECT_EQ(cv::Mat::getDefaultAllocator(), installed);

    // A matrix from the pool copies and frees like any other.
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat copy = frame.clone();
    frame.release();
    EXPECT_EQ(copy.at<cv::Vec3b>(1079, 1919), cv::Vec3b(1, 2, 3));

    ASSERT_EQ(frame_pool(), installed);
    EXPECT_GT(frame_pool()->held_bytes(), 0u);
    release_frames();
    EXPECT_EQ(frame_pool()->held_bytes(), 0u);
}

}  // namespace
}  // namespace zelto::core
