// The memos the sequence check of method rating keeps on the nodes for a round of ratings
// and for a greedy build (see README.md): each answers as the walk of the tree would, and
// the checking build compares the check's answer with one made with both stamps at 0.
#pragma once

class BasicTask;
class DecisionPoint;
class Schedule;

namespace rating_round_memo {
// The node of task, holding for the structure stamp whether the task's supertasks make a
// single chain up and whether a sequence is among its ancestors; null without a stamp or
// where a task on the way has no node.
DecisionPoint* task_above_of(BasicTask* task, long stamp);
// Whether a method of the alternative under task is neither placed nor locked, kept on the
// nodes for the round (stamp) and, once none waits, for the build.
bool some_method_still_waits(BasicTask* task, Schedule& schedule, long stamp, long build);
}  // namespace rating_round_memo
