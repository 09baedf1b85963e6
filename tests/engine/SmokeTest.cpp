/*
 * Instantiates the hash and set templates and checks one insert and lookup in each, while the
 * includes prove those headers compile together.
 */
#include "engine/Hash.h"
#include "engine/Set.h"
#include "engine/SharedPtr.h"
#include "engine/AutoPtr.h"
#include "engine/Maybe.h"
#include "engine/ConstArray.h"
#include "engine/BitSet.h"
#include "engine/Exception.h"
#include "engine/Path.h"
#include "engine/Crc32.h"
#include "engine/Clock.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { kj::Hash<kj::String,int> h; h.insert("a", 1); EXPECT_EQ(*h.find("a"), 1); kj::Set<int> s; s.insert(3); EXPECT_TRUE(s.contains(3)); }
