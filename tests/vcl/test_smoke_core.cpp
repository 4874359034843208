/*
 * A string list must count an added item, and Format must pad a number with zeros.
 */
#include <gtest/gtest.h>
#include "vcl/typinfo.h"
#include "vcl/lists.h"
using namespace vcl;
TEST(Core, Builds) { TStringList L; L.Add("x"); EXPECT_EQ(L.Count(), 1); EXPECT_EQ(Format("%.8d", 42), "00000042"); }
