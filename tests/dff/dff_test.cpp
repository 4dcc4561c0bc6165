#include <gtest/gtest.h>
TEST(Dff, Placeholder) {}
