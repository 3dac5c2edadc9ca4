/*
 * Checks the default table: 16384 entries holding a straight line from -1 to 1. In-range writes
 * are stored and out-of-range writes are dropped.
 */
#include "engine/fit/TransferFunctionTable.h"

#include <gtest/gtest.h>

TEST (TransferFunctionTable, StartsAsIdentityOverMinusOneToOne)
{
    TransferFunctionTable table;
    EXPECT_EQ (table.size, 16384);
    EXPECT_EQ (table.getValue (0), -1.0);
    EXPECT_EQ (table.getValue (16383), 1.0);
    // Entry i holds -1 + 2i / 16383. The midpoint, 8191.5, falls between two entries, so neither
    // of them is zero.
    EXPECT_LT (table.getValue (8191), 0.0);
    EXPECT_GT (table.getValue (8192), 0.0);
    EXPECT_DOUBLE_EQ (table.getValue (1000), -1.0 + 2.0 * 1000.0 / 16383.0);
}

TEST (TransferFunctionTable, WritesOutsideTheTableAreIgnored)
{
    TransferFunctionTable table;
    table.setValue (-1, 5.0);
    table.setValue (16384, 5.0);
    table.setValue (3, 0.25);
    EXPECT_EQ (table.getValue (3), 0.25);
    EXPECT_EQ (table.getValue (0), -1.0);
    EXPECT_EQ (table.getValue (16383), 1.0);
}
