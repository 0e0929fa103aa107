// The analysis of the longest flow-control chains on a preparation worker's stack.

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "pica_vertex_fixtures.h"

namespace {

using namespace tavro_test::pica;
using namespace pica_vertex_test;

struct Job {
    const ProgramBuilder* program = nullptr;
    std::string text;
};

void* DecompileOnThread(void* argument) {
    auto* job = static_cast<Job*>(argument);
    job->text = Decompile(*job->program);
    return nullptr;
}

// Decompiles on a thread with a 2 MiB stack, the size preparation workers get.
std::string DecompileOnSmallStack(const ProgramBuilder& program) {
    Job job{&program, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 2u << 20);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, DecompileOnThread, &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) return "thread not created";
    pthread_join(thread, nullptr);
    return job.text;
}

TEST(PicaVertexDecompilerAnalysis, LongestChainsAnalyseOnAWorkerStack) {
    ProgramBuilder branches;  // every word a branch to the next
    for (std::uint32_t o = 0; o < 4095; ++o) branches.Put(o, FlowOnCondition(Op::Jmpc, {}, o + 1, 0));
    branches.Put(4095, Flow(Op::End));
    const std::string branch_text = DecompileOnSmallStack(branches);
    EXPECT_NE(branch_text.find("case 4095u: {"), std::string::npos);

    ProgramBuilder nested_ifs;  // every word opens an if whose body runs to the last word
    for (std::uint32_t o = 0; o < 4094; ++o) nested_ifs.Put(o, FlowOnBool(Op::Ifu, o % 16, 4095, 0));
    nested_ifs.Put(4094, Flow(Op::Nop));
    nested_ifs.Put(4095, Flow(Op::End));
    EXPECT_NE(DecompileOnSmallStack(nested_ifs).find("bool sub_4094_4095() {"), std::string::npos);

    ProgramBuilder calls;  // every word calls the rest of the program
    for (std::uint32_t o = 0; o < 4094; ++o) calls.Put(o, Flow(Op::Call, o + 1, 4095 - (o + 1) > 255 ? 255 : 4095 - (o + 1)));
    calls.Put(4094, Flow(Op::Nop));
    calls.Put(4095, Flow(Op::End));
    EXPECT_NE(DecompileOnSmallStack(calls), "");
}

}  // namespace
