#include "Sbg.h"
#include <gtest/gtest.h>
TEST (Sbg, Builds) {}
