#!/usr/bin/env python3
"""The random structures of the output comparison keep what the comparison and the checking
runs rely on: the same text for a seed, links that agree from both ends and never lead
round, no effect between a node and its own ancestor, one parent each without sharing, and,
over a few hundred seeds, every class where the scheduler's shortcuts have most to get
wrong."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import random_structure  # noqa: E402

SEEDS = range(1, 301)
EFFECT = re.compile(r"\(spec_(?:enables|disables|facilitates|hinders) \(label \w+\) \(agent \w+\) "
                    r"\(from (\w+)\)(?: \(from_outcome \w+\))? \(to (\w+)\)")


def read(text):
    """(parents, children, effects) of a structure's text: one form a line."""
    parents, children = {}, {}
    for line in text.splitlines():
        if not line.startswith(("(spec_task", "(spec_method")):
            continue
        name = re.search(r"\(label (\w+)\)", line).group(1)
        for links, field in ((parents, "supertasks"), (children, "subtasks")):
            found = re.search(rf"\({field} ([\w ]+)\)", line)
            links[name] = found.group(1).split() if found else []
    return parents, children, EFFECT.findall(text)


def above(node, parents):
    seen, stack = set(), [node]
    while stack:
        for p in parents[stack.pop()]:
            if p not in seen:
                seen.add(p)
                stack.append(p)
    return seen


class RandomStructureTest(unittest.TestCase):
    def test_every_structure_is_well_formed(self):
        for shared in (True, False):
            for seed in SEEDS:
                text, _ = random_structure.structure(seed, shared=shared)
                self.assertEqual(text, random_structure.structure(seed, shared=shared)[0])
                count = text.count("(spec_method")
                self.assertTrue(count <= 6 or count >= 9, (seed, count))
                parents, children, effects = read(text)
                for node, ps in parents.items():
                    self.assertLessEqual(len(ps), 3 if shared else 1, (seed, node, ps))
                    self.assertEqual(len(ps), len(set(ps)), (seed, node))
                    self.assertNotIn(node, above(node, parents), (seed, node))
                    for p in ps:
                        self.assertIn(node, children[p], (seed, node, p))
                for task, subs in children.items():
                    for sub in subs:
                        self.assertIn(task, parents[sub], (seed, task, sub))
                for source, target in effects:
                    self.assertNotEqual(source, target)
                    self.assertNotIn(source, above(target, parents), (seed, source, target))
                    self.assertNotIn(target, above(source, parents), (seed, source, target))

    def test_the_classes_of_many_effects_resources_commitments_and_parents_come_up(self):
        dense = cycles = resources = commitments = three_parents = 0
        for seed in SEEDS:
            text, methods = random_structure.structure(seed)
            parents, _, effects = read(text)
            dense += len(effects) >= 1.5 * methods > 0
            # An effect from one subtree to another and one back from under its target.
            ups = {node: above(node, parents) | {node} for node in parents}
            cycles += any(b in ups[c] and a in ups[d] for a, b in effects for c, d in effects)
            resources += (text.count("_resource (label") >= 2 and "(spec_produces" in text and "(spec_limits" in text
                          and "(spec_consumable" in text and "(spec_non_consumable" in text)
            commitments += all(f"(type {t})" in text for t in random_structure.COMMITMENT_TYPES) and \
                "(spec_nonlocal_commitment" in text
            # Tasks are named T..., methods M...: tasks as well as methods under several parents.
            three_parents += any(len(ps) == 3 for ps in parents.values()) and \
                any(len(ps) > 1 for node, ps in parents.items() if node.startswith("T"))
        for name, count in (("dense", dense), ("cycles", cycles), ("resources", resources),
                            ("commitments", commitments), ("three parents", three_parents)):
            self.assertGreaterEqual(count, 20, name)


if __name__ == "__main__":
    unittest.main()
