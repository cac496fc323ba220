#pragma once
// The test control behind local_heap_fail_after and global_memory_fail_after: counts
// allocations down to the n-th, which fails; once, or with Persistent every one from then on.
namespace lv::kernel {

enum class FaultMode { Once, Persistent };

class FaultCountdown {
public:
    void arm(unsigned n, FaultMode mode) {
        m_countdown = n;
        m_mode = mode;
        m_fired = false;
    }
    void disarm() { arm(0, FaultMode::Once); }
    // Called once per allocation; true when this one is to fail.
    bool hits() {
        if (m_countdown == 0)
            return false;
        if (m_countdown > 1) {
            --m_countdown;
            return false;
        }
        if (m_mode == FaultMode::Once)
            m_countdown = 0;
        m_fired = true;
        return true;
    }
    // Whether an allocation has failed since the last arm().
    bool fired() const { return m_fired; }

private:
    unsigned m_countdown = 0;
    FaultMode m_mode = FaultMode::Once;
    bool m_fired = false;
};

}  // namespace lv::kernel
