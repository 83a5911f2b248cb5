// Arrays with documented bounds.
//
// Array<T> and Array2<T> keep a lower and an upper bound per dimension (so a
// 1-based array stays 1-based); every access through operator() is bounds
// checked and raises error 9 (Subscript out of range) instead of touching
// memory outside the array. ReDim discards the contents, ReDimPreserve keeps
// the common elements (of the last dimension, for Array2).
//
// FixedArray<T, N> is a 0 To N-1 array inside a record.
//
// Hot loops may take data() once, after checking their range, and index the
// raw storage.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace kv {

template <class T>
class Array {
public:
    Array() = default;
    Array(long lo, long hi) { ReDim(lo, hi); }

    // Empty (no elements) when hi < lo.
    void ReDim(long lo, long hi)
    {
        lo_ = lo;
        hi_ = hi;
        v_.assign(hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0, T{});
    }
    void ReDimPreserve(long hi) { ReDimPreserve(lo_, hi); }
    void ReDimPreserve(long lo, long hi)
    {
        if (lo != lo_ && !v_.empty()) Raise(err::Subscript);
        lo_ = lo;
        hi_ = hi;
        v_.resize(hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0);
    }
    void Erase()
    {
        v_.clear();
        lo_ = 0;
        hi_ = -1;
    }
    // Takes the elements of v, without copying them, as lo .. lo + size - 1.
    void Adopt(long lo, std::vector<T>&& v)
    {
        lo_ = lo;
        hi_ = lo + static_cast<long>(v.size()) - 1;
        v_ = std::move(v);
    }

    long lbound() const { return lo_; }
    long ubound() const { return hi_; }
    long size() const { return static_cast<long>(v_.size()); }
    bool empty() const { return v_.empty(); }

    T& operator()(long i)
    {
        if (i < lo_ || i > hi_) Raise(err::Subscript);
        return v_[static_cast<std::size_t>(i - lo_)];
    }
    const T& operator()(long i) const
    {
        if (i < lo_ || i > hi_) Raise(err::Subscript);
        return v_[static_cast<std::size_t>(i - lo_)];
    }

    // Raw storage: element lbound() is data()[0].
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    std::vector<T>& vec() { return v_; }
    const std::vector<T>& vec() const { return v_; }

    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

    bool operator==(const Array&) const = default;

private:
    long lo_ = 0;
    long hi_ = -1;
    std::vector<T> v_;
};

template <class T>
class Array2 {
public:
    Array2() = default;
    Array2(long lo1, long hi1, long lo2, long hi2) { ReDim(lo1, hi1, lo2, hi2); }

    void ReDim(long lo1, long hi1, long lo2, long hi2)
    {
        lo1_ = lo1;
        hi1_ = hi1;
        lo2_ = lo2;
        hi2_ = hi2;
        v_.assign(static_cast<std::size_t>(count(lo1, hi1) * count(lo2, hi2)), T{});
    }
    void Erase() { ReDim(0, -1, 0, -1); }

    long lbound(int dim) const { return dim == 1 ? lo1_ : lo2_; }
    long ubound(int dim) const { return dim == 1 ? hi1_ : hi2_; }
    bool empty() const { return v_.empty(); }

    T& operator()(long i, long j) { return v_[index(i, j)]; }
    const T& operator()(long i, long j) const { return v_[index(i, j)]; }

    // Raw storage, row-major: element (i, j) is data()[(i-lo1)*cols + (j-lo2)].
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    long cols() const { return count(lo2_, hi2_); }

    bool operator==(const Array2&) const = default;

private:
    static long count(long lo, long hi) { return hi >= lo ? hi - lo + 1 : 0; }
    std::size_t index(long i, long j) const
    {
        if (i < lo1_ || i > hi1_ || j < lo2_ || j > hi2_) Raise(err::Subscript);
        return static_cast<std::size_t>((i - lo1_) * count(lo2_, hi2_) + (j - lo2_));
    }
    long lo1_ = 0, hi1_ = -1, lo2_ = 0, hi2_ = -1;
    std::vector<T> v_;
};

template <class T, std::size_t N>
struct FixedArray {
    std::array<T, N> v{};

    T& operator()(long i)
    {
        if (i < 0 || i >= static_cast<long>(N)) Raise(err::Subscript);
        return v[static_cast<std::size_t>(i)];
    }
    const T& operator()(long i) const
    {
        if (i < 0 || i >= static_cast<long>(N)) Raise(err::Subscript);
        return v[static_cast<std::size_t>(i)];
    }
    static constexpr long size() { return static_cast<long>(N); }
    T* data() { return v.data(); }
    const T* data() const { return v.data(); }
    bool operator==(const FixedArray&) const = default;
};

}  // namespace kv
