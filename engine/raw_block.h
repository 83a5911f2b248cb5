// Unchecked row-major access to the 1-based block (1..rows, 1..cols) of a
// matrix, for the hot loops of the engine. The bounds are checked once, when
// the block is made: error 9 when the matrix does not hold the block.
#pragma once

#include "core/array.h"
#include "core/errors.h"

namespace kv {

class RawBlock {
public:
    RawBlock(Array2<double>& m, long rows, long cols)
    {
        if (rows > 0 && cols > 0 &&
            (m.lbound(1) > 1 || m.ubound(1) < rows || m.lbound(2) > 1 || m.ubound(2) < cols))
            Raise(err::Subscript);
        stride_ = m.cols();
        if (rows > 0 && cols > 0) base_ = m.data() + (1 - m.lbound(1)) * stride_ + (1 - m.lbound(2));
    }
    double& operator()(long i, long j) { return base_[(i - 1) * stride_ + (j - 1)]; }
    double* row(long i) { return base_ + (i - 1) * stride_; }

private:
    double* base_ = nullptr;
    long stride_ = 0;
};

}  // namespace kv
