#!/usr/bin/env python3
"""Random task structures for the output comparison (tools/compare.py): every form of the
language the scheduler reads, in shapes from one method to a few dozen.

Each seed gives one structure, the same on every machine. The shapes vary: depth and
fan-out of the trees, every quality accumulation function, one to three outcomes (failures
among them), effects of every kind between methods and tasks (some out of a named outcome,
with delays), consumable and non-consumable resources with uses, produces and limits,
commitments of every kind, subtasks shared by two tasks, deadlines and earliest starts,
finished and non-local methods, several task groups and further agents whose work is not
scheduled, criteria, and the run's parameters.

Besides, drawn per seed (see Profile), the classes where the scheduler's shortcuts have
most to get wrong: many effects (up to two per method on average) drawn in every direction
between methods, tasks and task groups, so that they form cycles between subtrees; several
resources with several uses, produces and limits each; commitments of every type together;
methods and tasks under two or three parents.

Most structures schedule: methods usually have a quality above zero, no effect joins a
node to its own ancestor or descendant, no node stands under one of its own descendants,
the commitments and deadlines lie where a schedule can meet or miss them, and nothing names
what does not exist or what the reader refuses (the whole-run cases hold the refusals).

usage: random_structure.py SEED [--no-shared]  (prints the structure; --no-shared: every
method and task under one parent)"""
import argparse
import random
import sys

QAFS = ["q_sum", "q_max", "q_min", "q_exactly_one", "q_sum_all", "q_seq", "q_seq_sum", "q_seq_min", "q_seq_max",
        "q_sigmoid"]
COMMITMENT_TYPES = ["deadline", "do", "earliest_start_time", "est_and_dl_and_do", "dont"]
EFFECT_KINDS = ["enables", "disables", "facilitates", "hinders", "facilitates", "enables"]
# Stand in for a node's links in its form until the structure is complete: sharing adds
# parents to nodes made earlier.
SUPERS, SUBS = "\0supertasks", "\0subtasks"


def number(rng, low, high, decimals=2):
    """An integer or a decimal in [low, high]."""
    if rng.random() < 0.5:
        return str(rng.randint(int(low), int(high)))
    return f"{rng.uniform(low, high):.{decimals}f}"


def pairs(rng, values, certain=0.5):
    """A value/probability list over the given values (one of them when certain)."""
    if rng.random() < certain or len(values) == 1:
        return f"{values[0]} 1"
    k = rng.randint(2, min(len(values), 4))
    chosen = values[:k]
    weights = [rng.randint(1, 9) for _ in chosen]
    total = sum(weights)
    densities = [round(w / total, 2) for w in weights]
    densities[-1] = round(1.0 - sum(densities[:-1]), 2)
    if densities[-1] <= 0:
        return f"{values[0]} 1"
    return " ".join(f"{v} {d}" for v, d in zip(chosen, densities))


class Profile:
    """What a structure holds beyond its trees, drawn once per seed. A rich structure has
    every class at once; the others draw each class alone."""

    def __init__(self, rng, shared=True):
        rich = rng.random() < 0.35
        # Effects in every direction, so many per method on average; else a few, forward.
        self.every_direction = rich or rng.random() < 0.35
        self.effect_rate = rng.uniform(0.25, 2.0) if self.every_direction else 0.0
        # The chance that an effect from one subtree to another gets one back.
        self.cycles = rng.choice([0.1, 0.3, 0.5])
        self.many_resources = rich or rng.random() < 0.25
        self.many_commitments = rich or rng.random() < 0.25
        # "many": methods and tasks under two or three parents; "one": one method under two.
        if not shared:
            self.sharing = "none"
        elif rich:
            self.sharing = "many"
        else:
            self.sharing = rng.choice(["none", "none", "one", "many"])

    def describe(self):
        parts = []
        if self.every_direction:
            parts.append(f"effects in every direction ({self.effect_rate:.2f} per method)")
        if self.many_resources:
            parts.append("several resources")
        if self.many_commitments:
            parts.append("commitments of every type")
        if self.sharing == "many":
            parts.append("methods and tasks under several parents")
        return ", ".join(parts)


class Generator:
    def __init__(self, seed, profile=None):
        self.rng = random.Random(seed)
        self.profile = profile or Profile(random.Random(seed))
        self.forms = []  # text, or [kind, name, fields, attributes] of a node
        self.methods = []  # names of the first agent's methods, in order
        self.outcomes = {}  # method name -> outcome names
        self.tasks = []  # names of the first agent's tasks (not groups)
        self.groups = []  # names of the first agent's task groups
        self.done = set()  # finished methods
        self.count = 0
        self.parents = {}  # node -> the tasks it stands under, the first it was made under first
        self.children = {}  # task -> its subtasks in order

    def name(self, prefix):
        self.count += 1
        return f"{prefix}{self.count}"

    def sometimes(self, fields, *choices):
        """Appends the field of each (chance, field) whose chance comes up."""
        for chance, field in choices:
            if self.rng.random() < chance:
                fields.append(field())

    def outcome_text(self, label, density, failing):
        rng = self.rng
        qualities = [number(rng, 1, 20) for _ in range(4)]
        if failing:
            qualities = ["0"] + qualities
        durations = [str(rng.randint(1, 12)) for _ in range(4)]
        costs = [number(rng, 0, 6) for _ in range(3)]
        return (f"({label} (density {density}) (quality_distribution {pairs(rng, qualities, 0.05 if failing else 0.5)}) "
                f"(duration_distribution {pairs(rng, durations)}) (cost_distribution {pairs(rng, costs, 0.7)}))")

    def method(self, agent, supers, main, budget):
        rng = self.rng
        name = self.name("M")
        self.parents[name] = list(supers)
        fields = [f"(label {name})", f"(agent {agent})", SUPERS]
        finished = main and rng.random() < 0.04
        if finished:
            # A method that ran already: its outcome is certain.
            outs = [("done", "1")] if rng.random() < 0.5 else [("never", "0"), ("done", "1")]
            fields.append(f"(start_time 0) (finish_time {rng.randint(1, 5)}) (accrued_time {rng.randint(1, 5)})")
            self.done.add(name)
        else:
            r = rng.random()
            if r < 0.7:
                outs = [("o", "1")]
            elif r < 0.9:
                outs = [("good", "0.6"), ("poor", "0.4")]
            else:
                outs = [("a", "0.3"), ("b", "0.3"), ("c", "0.4")]
        text = "".join(self.outcome_text(label, density, rng.random() < 0.3) for label, density in outs)
        fields.append(f"(outcomes {text})")
        self.sometimes(fields, (0.1, lambda: f"(deadline {rng.randint(8, 80)})"),
                       (0.08, lambda: f"(earliest_start_time {rng.randint(1, 20)})"),
                       (0.05, lambda: f"(arrival_time {rng.randint(0, 5)})"))
        if main and not finished and rng.random() < 0.03:
            fields.append("(method_is_non_local)")
        if rng.random() < 0.03:
            fields.append(f"(percentage_of_cpu_used {rng.choice(['0.5', '1', '0.25'])})")
        attrs = []
        if rng.random() < 0.08:
            pref = rng.choice(["earlier strong", "later weak", "earlier_weak", "later_strong"])
            attrs.append(f"(spec_attributes (placement_preference {pref}))")
        rng.shuffle(fields)
        # The attributes form may only stand before the label or the closer.
        self.forms.append(["spec_method", name, fields, attrs])
        if main:
            self.methods.append(name)
            self.outcomes[name] = [label for label, _ in outs]
        budget[0] -= 1
        return name

    def qaf(self):
        rng = self.rng
        q = rng.choice(QAFS)
        if q == "q_sigmoid":
            return "q_sigmoid (sigmoid_distribution 0.1 0 0.5 5 1.2 10)"
        return q

    def task(self, kind, agent, supers, depth, main, budget):
        """A task (or task group) with its subtree; returns its name."""
        rng = self.rng
        name = self.name("G" if kind == "spec_task_group" else "T")
        self.parents[name] = list(supers)
        at = len(self.forms)
        self.forms.append(None)
        fanout = rng.choice([1, 2, 2, 2, 3, 3, 4, 5])
        subs = []
        for _ in range(fanout):
            if budget[0] <= 0 and subs:
                break
            if depth > 0 and budget[0] > 2 and rng.random() < 0.55:
                subs.append(self.task("spec_task", agent, [name], depth - 1, main, budget))
            else:
                subs.append(self.method(agent, [name], main, budget))
        self.children[name] = subs
        fields = [f"(label {name})", f"(agent {agent})", SUBS, f"(qaf {self.qaf()})"]
        if kind == "spec_task":
            fields.append(SUPERS)
        self.sometimes(fields, (0.08, lambda: f"(deadline {rng.randint(15, 120)})"),
                       (0.05, lambda: f"(earliest_start_time {rng.randint(0, 10)})"),
                       (0.05, lambda: f"(spec_attributes (weighting_factor {rng.choice(['0.5', '2', '1.5'])}))"))
        rng.shuffle(fields)
        # The attributes form may only stand before the label or the closer.
        attrs = [f for f in fields if f.startswith("(spec_attributes")]
        rest = [f for f in fields if not f.startswith("(spec_attributes")]
        self.forms[at] = [kind, name, rest, attrs]
        if main:
            (self.tasks if kind == "spec_task" else self.groups).append(name)
        return name

    def render(self, entry):
        if isinstance(entry, str):
            return entry
        kind, name, rest, attrs = entry
        links = {SUPERS: f"(supertasks {' '.join(self.parents.get(name, []))})",
                 SUBS: f"(subtasks {' '.join(self.children.get(name, []))})"}
        return f"({kind} {' '.join(links.get(f, f) for f in rest + attrs)})\n"

    @staticmethod
    def reach(node, links):
        """Every node reached from the node by the links (node -> nodes), at any depth."""
        seen = set()
        stack = [node]
        while stack:
            for other in links.get(stack.pop(), []):
                if other not in seen:
                    seen.add(other)
                    stack.append(other)
        return seen

    def below(self, node):
        """The node and every node under it."""
        return self.reach(node, self.children) | {node}

    def above(self, node):
        """Every node the node stands under, by any of its parents."""
        return self.reach(node, self.parents)

    def add_parent(self, node, parent, at_end=False):
        subs = self.children[parent]
        subs.insert(len(subs) if at_end else self.rng.randint(0, len(subs)), node)
        self.parents[node].append(parent)

    def share_a_subtask(self):
        """A method of one task also becomes a subtask of another task."""
        rng = self.rng
        free = [m for m in self.methods if m not in self.done]
        if len(self.tasks) < 2 or not free:
            return
        method = rng.choice(free)
        others = [t for t in self.tasks if t != self.parents[method][0]]
        if others:
            self.add_parent(method, rng.choice(others), at_end=True)

    def share_nodes(self):
        """Methods and tasks go under one or two further tasks or groups each: never under
        one of their own descendants, so that the tree of supertasks has no cycle."""
        rng = self.rng
        nodes = self.methods + self.tasks
        holders = self.tasks + self.groups
        if not nodes or len(holders) < 2:
            return
        for _ in range(rng.randint(1, max(1, len(nodes) // 4))):
            node = rng.choice(nodes)
            room = 3 - len(self.parents[node])
            if room <= 0:
                continue
            under = self.below(node)
            free = [h for h in holders if h not in under and h not in self.parents[node]]
            for parent in rng.sample(free, min(rng.choice([1, 1, 2]), room, len(free))):
                self.add_parent(node, parent)
            if rng.random() < 0.3:
                rng.shuffle(self.parents[node])

    def related(self, a, b):
        """Whether one of the two nodes lies under the other, by any path."""
        return a in self.above(b) or b in self.above(a)

    def power(self, choices, varied):
        """A power's value/probability list: one value, or two when varied."""
        rng = self.rng
        if not varied or rng.random() < 0.6:
            return f"{rng.choice(choices)} 1"
        d = rng.randint(1, 99)
        return f"{rng.choice(choices)} {d / 100:.2f} {rng.choice(choices)} {(100 - d) / 100:.2f}"

    def effect(self, agent, label, a, b, varied=False):
        rng = self.rng
        kind = rng.choice(EFFECT_KINDS)
        source = f"(from {a})"
        if a in self.outcomes and rng.random() < 0.3:
            source += f" (from_outcome {rng.choice(self.outcomes[a])})"
        delays = ["0 1", "0 1", "1 1", "2 0.5 4 0.5"] + (["3 1", "1 0.25 2 0.75"] if varied else [])
        delay = rng.choice(delays)
        if kind in ("enables", "disables"):
            return f"(spec_{kind} (label {label}) (agent {agent}) {source} (to {b}) (delay {delay}))\n"
        quality = ["0.5", "0.2", "1"] + (["0.05", "0.8"] if varied else [])
        duration = ["0", "0.25", "0.5"] + (["0.75", "0.9"] if varied else [])
        cost = ["0", "0.1"] + (["0.5"] if varied else [])
        return (f"(spec_{kind} (label {label}) (agent {agent}) {source} (to {b}) "
                f"(quality_power {self.power(quality, varied)}) "
                f"(duration_power {self.power(duration, varied)}) "
                f"(cost_power {self.power(cost, varied)}) (delay {delay}))\n")

    def forward_effects(self, agent):
        rng = self.rng
        # Effects run forward in the order the nodes were made, so that they form no
        # cycle that would leave every method waiting for another.
        nodes = sorted(self.methods + self.tasks, key=lambda x: int(x[1:]))
        n = rng.choice([0, 0, 1, 2, 3, 5, 8])
        out = []
        for k in range(n):
            if len(nodes) < 2:
                break
            i, j = sorted(rng.sample(range(len(nodes)), 2))
            a, b = nodes[i], nodes[j]
            if self.related(a, b):
                continue
            out.append(self.effect(agent, f"E{k}", a, b))
        return out

    def effects_every_way(self, agent):
        """About the profile's number of effects per method, each from any node to any
        other that is neither above nor below it; some get one back from under their target
        to under their source, which closes a cycle between the two subtrees."""
        rng = self.rng
        nodes = self.methods + self.tasks
        wanted = max(1, round(self.profile.effect_rate * len(self.methods)))
        if len(nodes) + len(self.groups) < 2:
            return []
        out = []

        def unrelated_pair(sources, targets):
            for _ in range(20):
                a, b = rng.choice(sources), rng.choice(targets)
                if a != b and not self.related(a, b):
                    return a, b
            return None

        while len(out) < wanted:
            pool = self.groups if len(self.groups) > 1 and rng.random() < 0.05 else nodes
            pair = unrelated_pair(pool, nodes) if rng.random() < 0.5 else unrelated_pair(nodes, pool)
            if pair is None:
                break
            a, b = pair
            out.append(self.effect(agent, f"E{len(out)}", a, b, varied=True))
            if len(out) < wanted and rng.random() < self.profile.cycles:
                back = unrelated_pair(sorted(self.below(b)), sorted(self.below(a)))
                if back is not None:
                    out.append(self.effect(agent, f"E{len(out)}", back[0], back[1], varied=True))
        return out

    def resources(self, agent):
        rng = self.rng
        out = []
        if rng.random() < 0.5 or not self.methods:
            return out
        free = [m for m in self.methods if m not in self.done] or self.methods
        for r in range(rng.randint(1, 2)):
            label = f"R{r}"
            per_time = rng.random() < 0.25
            model = " (resource_model per_time_unit)" if per_time else rng.choice(["", " (resource_model duration_independent)"])
            if rng.random() < 0.6:
                overload = f" (overloaded_at {rng.randint(30, 100)})" if rng.random() < 0.7 else ""
                owner = f" (agent {agent})" if rng.random() < 0.8 else ""
                out.append(f"(spec_consumable_resource (label {label}){owner} (state {rng.randint(5, 30)}) "
                           f"(depleted_at 0){overload})\n")
            else:
                out.append(f"(spec_non_consumable_resource (label {label}) (agent {agent}) (state 1) "
                           f"(depleted_at 0))\n")
            for u in range(rng.randint(1, 3)):
                m = rng.choice(free)
                verb = rng.choice(["spec_uses", "spec_consumes", "spec_uses"])
                out.append(f"({verb} (label U{r}_{u}) (agent {agent}) (from {m}) (to {label}) "
                           f"(consumes {pairs(rng, [str(rng.randint(1, 8)), str(rng.randint(1, 8))])}){model})\n")
            if rng.random() < 0.5:
                m = rng.choice(free)
                out.append(f"(spec_produces (label P{r}) (agent {agent}) (from {m}) (to {label}) "
                           f"(produces {rng.randint(1, 6)} 1){model})\n")
            if rng.random() < 0.5:
                m = rng.choice(free)
                out.append(f"(spec_limits (label L{r}) (agent {agent}) (from {label}) (to {m}) "
                           f"(quality_power 0.5 1) (duration_power {rng.choice(['1', '0.5'])} 1) (cost_power 1 1))\n")
        return out

    def many_resources(self, agent):
        """Two to four resources, consumable and not, each with several uses and some
        produces and limits; every kind of resource effect is there at least once."""
        rng = self.rng
        if not self.methods:
            return []
        n = rng.randint(2, 4)
        kinds = ["consumable", "non_consumable"] + [rng.choice(["consumable", "non_consumable"]) for _ in range(n - 2)]
        rng.shuffle(kinds)
        out = []
        made = {"uses": 0, "produces": 0, "limits": 0}
        models = []
        for r, kind in enumerate(kinds):
            label = f"R{r}"
            # One model for all the uses and produces of a resource: the reader refuses a mix.
            model = rng.choice(["", "", " (resource_model duration_independent)", " (resource_model per_time_unit)"])
            models.append(model)
            owner = f" (agent {agent})" if rng.random() < 0.9 else ""
            if kind == "consumable":
                depleted = rng.choice([0, 0, 1, 2])
                state = rng.randint(depleted + 2, 40)
                overload = f" (overloaded_at {rng.randint(state, 100)})" if rng.random() < 0.6 else ""
            else:
                depleted = rng.choice([0, 1])
                state = rng.randint(depleted + 1, 12)
                overload = f" (overloaded_at {rng.randint(state, state + 20)})" if rng.random() < 0.4 else ""
            out.append(f"(spec_{kind}_resource (label {label}){owner} (state {state}) (depleted_at {depleted})"
                       f"{overload})\n")
            for u in range(rng.randint(1, 4)):
                out.append(self.uses(agent, f"U{r}_{u}", label, model))
                made["uses"] += 1
            for p in range(rng.choice([0, 1, 1, 2])):
                out.append(self.produces(agent, f"P{r}_{p}", label, model))
                made["produces"] += 1
            for k in range(rng.choice([0, 1, 1, 2])):
                out.append(self.limits(agent, f"L{r}_{k}", label, model))
                made["limits"] += 1
        if made["produces"] == 0:
            out.append(self.produces(agent, "P0_x", "R0", models[0]))
        if made["limits"] == 0:
            out.append(self.limits(agent, "L0_x", "R0", models[0]))
        return out

    def uses(self, agent, label, resource, model):
        rng = self.rng
        verb = rng.choice(["spec_uses", "spec_consumes", "spec_uses"])
        amounts = [str(rng.randint(1, 8)) for _ in range(3)]
        return (f"({verb} (label {label}) (agent {agent}) (from {rng.choice(self.methods)}) (to {resource}) "
                f"(consumes {pairs(rng, amounts)}){model})\n")

    def produces(self, agent, label, resource, model):
        rng = self.rng
        amounts = [str(rng.randint(1, 6)) for _ in range(2)]
        return (f"(spec_produces (label {label}) (agent {agent}) (from {rng.choice(self.methods)}) (to {resource}) "
                f"(produces {pairs(rng, amounts, 0.7)}){model})\n")

    def limits(self, agent, label, resource, model):
        rng = self.rng
        return (f"(spec_limits (label {label}) (agent {agent}) (from {resource}) (to {rng.choice(self.methods)}) "
                f"(quality_power {self.power(['0.5', '0.2', '1'], True)}) "
                f"(duration_power {self.power(['1', '0.5', '0.25'], True)}) "
                f"(cost_power {self.power(['1', '0.5'], True)}){model})\n")

    def commitments(self, agent):
        rng = self.rng
        if self.profile.many_commitments:
            # Every type at least once, and some more of any type.
            kinds = COMMITMENT_TYPES + ["nonlocal"] + [rng.choice(COMMITMENT_TYPES + ["nonlocal"])
                                                         for _ in range(rng.randint(0, 4))]
            rng.shuffle(kinds)
        else:
            kinds = [rng.choice(COMMITMENT_TYPES + ["nonlocal"]) for _ in range(rng.choice([0, 0, 1, 1, 2, 3, 4]))]
        out = []
        targets = self.methods + self.tasks
        if not targets:
            return out
        for k, kind in enumerate(kinds):
            task = rng.choice(self.methods if kind == "nonlocal" else targets)
            label = f"C{k}"
            if kind == "nonlocal":
                quality = f"{rng.randint(1, 9)} 1"
                if self.profile.many_commitments and rng.random() < 0.4:
                    quality = f"0 0.2 {rng.randint(1, 9)} 0.8"
                out.append(f"(spec_nonlocal_commitment (label {label}) (task {task}) (from_agent Other) "
                           f"(to_agent {agent}) (quality_distribution {quality}) "
                           f"(time_distribution {rng.randint(5, 20)} 0.5 {rng.randint(21, 40)} 0.5))\n")
                continue
            owner = f" (agent {agent})" if rng.random() < 0.7 else ""
            est, dl, sat, dont = "-9", "-9", "-9", ""
            if kind in ("deadline", "est_and_dl_and_do"):
                dl = str(rng.randint(5, 60))
            if kind in ("earliest_start_time", "est_and_dl_and_do"):
                est = str(rng.randint(1, 15))
            if kind == "do" and rng.random() < 0.5:
                sat = str(rng.randint(3, 30))
            if kind == "dont":
                start = rng.randint(0, 20)
                dont = f" (dont_interval_start {start}) (dont_interval_end {start + rng.randint(2, 30)})"
                if rng.random() < 0.3:
                    task = " ".join(rng.sample(targets, min(2, len(targets))))
            attrs = ""
            if rng.random() < 0.2:
                attrs = (f" (spec_attributes (existing_or_proposed {rng.choice(['existing', 'proposed'])})"
                         f" (quality_for_commitment_satisfaction 0 0.5 {rng.randint(1, 5)} 0.5))")
            out.append(f"(spec_commitment (label {label}) (type {kind}){owner} (task {task}) "
                       f"(importance {rng.choice([-1, 0, 1, 1, 2, 5])}) (minimum_quality {number(rng, 0, 3)}) "
                       f"(earliest_start_time {est}) (deadline {dl}){dont} (time_satisfied {sat}){attrs})\n")
        return out

    def criteria(self):
        rng = self.rng
        if rng.random() < 0.45:
            return []
        s = lambda: rng.choice(["0", "0", "0.2", "0.5", "1"])
        fields = [f"(goodness_quality_slider {rng.choice(['1', '0.8', '0.5'])})", f"(goodness_cost_slider {s()})",
                  f"(goodness_duration_slider {s()})", f"(threshold_quality_slider {s()})",
                  f"(threshold_cost_slider {s()})", f"(threshold_duration_slider {s()})",
                  f"(quality_threshold {rng.randint(0, 10)})", f"(cost_limit {rng.randint(0, 20)})",
                  f"(duration_limit {rng.choice(['0 0', '30', '40 0.5', '60.5 0.25'])})",
                  f"(uncertainty_quality_slider {s()})", f"(uncertainty_cost_slider {s()})",
                  f"(uncertainty_duration_slider {s()})", f"(threshold_certainty_quality_slider {s()})",
                  f"(threshold_certainty_cost_slider {s()})", f"(threshold_certainty_duration_slider {s()})",
                  f"(quality_certainty_threshold {s()})", f"(cost_certainty_threshold {s()})",
                  f"(duration_certainty_threshold {s()})", f"(meta_goodness_slider {rng.choice(['1', '0.7'])})",
                  f"(meta_threshold_slider {s()})", f"(meta_uncertainty_slider {s()})",
                  f"(meta_uncertainty_threshold_slider {s()})"]
        return [f"(spec_evaluation_criteria (label crit) {' '.join(fields)})\n"]

    def pruning(self):
        # Without pruning a few dozen methods take minutes.
        setting = self.rng.choice("pn")
        return "p" if len(self.methods) > 12 else setting

    def parameters(self):
        rng = self.rng
        r = rng.random()
        if r < 0.08:
            return [f"(spec_misc_scheduler_parameters (label run) (time_to_schedule_for {rng.randint(0, 5)}) "
                    f"(cost_accrued {rng.randint(0, 3)}) (use_advanced_analysis {rng.randint(0, 1)}) "
                    f"(pruning_setting {self.pruning()}))\n"]
        if r < 0.2:
            keys = [f"(target_max_number_of_schedules {rng.randint(1, 8)})", f"(pruning_setting {self.pruning()})",
                    f"(time_to_schedule_for {rng.randint(0, 4)})", f"(cost_accrued {rng.randint(0, 2)})"]
            return [f"(spec_attributes {' '.join(rng.sample(keys, rng.randint(1, 3)))})\n"]
        return []

    def build(self, methods_wanted):
        rng = self.rng
        main = "A"
        agents = [main] + [f"Other{k}" for k in range(rng.choice([0, 0, 0, 1, 2]))]
        described = self.profile.describe()
        head = [f"; Random structure for the output comparison{': ' + described if described else ''}.\n"]
        head += [f"(spec_agent (label {a}))\n" for a in agents]
        groups = rng.choice([1, 1, 1, 2, 2, 3])
        budget = [methods_wanted]
        depth = rng.choice([0, 1, 1, 2, 2, 3, 4])
        for g in range(groups):
            share = [max(1, budget[0] // (groups - g))]
            self.task("spec_task_group", main, [], depth, True, share)
            budget[0] -= max(1, methods_wanted // groups)
        for other in agents[1:]:
            self.task("spec_task_group", other, [], 1, False, [rng.randint(1, 3)])
        if self.profile.sharing == "one" or (self.profile.sharing == "many" and rng.random() < 0.3):
            self.share_a_subtask()
        if self.profile.sharing == "many":
            self.share_nodes()
        forms = [self.render(f) for f in self.forms]
        rng.shuffle(forms) if rng.random() < 0.2 else None
        tail = self.effects_every_way(main) if self.profile.every_direction else self.forward_effects(main)
        tail += self.many_resources(main) if self.profile.many_resources else self.resources(main)
        tail += self.commitments(main) + self.criteria() + self.parameters()
        return "".join(head + forms + tail), len(self.methods)


def structure(seed, shared=True):
    """(text, number of the scheduled agent's methods) of the structure of this seed; with
    shared false, every method and task stands under one parent.

    A structure holds at most 6 methods in all or at least 9: the comparison runs those of
    at most 8 in the exhaustive modes too, which take minutes at 7 or 8 methods."""
    rng = random.Random(seed * 7919 + 17)
    r = rng.random()
    if r < 0.45:
        wanted, fits = rng.randint(1, 6), lambda n: n <= 6
    elif r < 0.85:
        wanted, fits = rng.randint(9, 24), lambda n: n >= 9
    else:
        wanted, fits = rng.randint(25, 60), lambda n: n >= 9
    profile = Profile(rng, shared)
    for attempt in range(100):
        text, methods = Generator(seed + 100003 * attempt, profile).build(wanted)
        if fits(text.count("(spec_method")):
            break
    return text, methods


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("seed", type=int)
    parser.add_argument("--no-shared", action="store_true", help="every method and task under one parent")
    options = parser.parse_args()
    text, n = structure(options.seed, shared=not options.no_shared)
    sys.stdout.write(text)
