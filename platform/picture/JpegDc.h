// A progressive JPEG at an eighth of its size, from its DC coefficients alone.
// At that scale a block's picture is its DC coefficient (its mean), so the
// blocks' DC values are all a thumbnail needs: one number a block, where
// libjpeg keeps all 64 coefficients of every block of the picture at once
// (184 MB for 8000 x 8000). Our own reader of the file's markers and of its
// DC scans (first and refinement); the AC scans are skipped unread. Private
// to platform/picture (and its tests).
#pragma once

#include "platform/picture/Readers.h"

#include <functional>

namespace Picture {

// Hands over the picture at 1/8 (each side rounded up, as libjpeg's 1/8
// scale): start() with its size, then a row of 3-byte RGB (ycc: three
// components in YCbCr) or 1-byte grey pixels at a time, top to bottom.
// Returns the channel count, or 0, before start(), when the file is not one
// it reads (not progressive Huffman coding, not 8-bit, not the component
// count asked for). Where the scans stop (a file cut short, a code no table
// holds) the blocks stay grey, as libjpeg leaves them. Raises
// EInvalidGraphic only over the budget.
int ReadJpegDc(const TFileBytes &file, bool ycc, TPixelBudget &budget,
               const std::function<void(QSize size, int channels)> &start,
               const std::function<void(int y, const uchar *row)> &row);

} // namespace Picture
