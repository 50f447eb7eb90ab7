#include "interpretation/knowledge_base.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

TEST(KnowledgeBase, TheCompiledInFileReads)
{
    const Result<KnowledgeBase> parsed = parse_knowledge_base(builtin_knowledge_base_json());
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text.toStdString();
    EXPECT_FALSE(parsed->version.isEmpty());
    EXPECT_EQ(builtin_knowledge_base().version, parsed->version);
}

} // namespace
} // namespace viloris
