"""Float64 model of the grass budget split, and the random demand sets it is checked on.

Prints one line per case: "budget n capacity weight ... | share ...", weights as float.hex() (or
inf, -inf, nan) so that the C++ side reads the very same doubles.
"""
import math
import random
import sys

SMALLEST_NORMAL = 2.2250738585072014e-308


def allocate(demands, budget):
    n = len(demands)
    shares = [0] * n
    active = [i for i, (c, w) in enumerate(demands) if c != 0 and math.isfinite(w) and w > 0.0]
    total_capacity = sum(demands[i][0] for i in active)
    total = min(total_capacity, budget)
    if total == 0:
        return shares
    largest = max(demands[i][1] for i in active)
    w = {i: max(demands[i][1] / largest, SMALLEST_NORMAL) for i in active}
    order = sorted(active, key=lambda i: (float(demands[i][0]) / w[i], i))
    suffix = [0.0] * (len(order) + 1)
    for j in range(len(order) - 1, -1, -1):
        suffix[j] = w[order[j]] + suffix[j + 1]
    assigned = 0
    remainders = []
    for j, i in enumerate(order):
        rest = float(total - assigned)
        capacity = demands[i][0]
        if w[i] / suffix[j] * rest >= float(capacity):
            shares[i] = capacity
            assigned += capacity
            continue
        s = suffix[j]
        for k in range(j, len(order)):
            at = order[k]
            f = min(w[at] / s * rest, float(demands[at][0]))
            limited = min(f, float(total - assigned))
            shares[at] = int(limited)
            if shares[at] < demands[at][0]:
                remainders.append((f - shares[at], at))
            assigned += shares[at]
        break
    remainders.sort(key=lambda pair: (-pair[0], pair[1]))
    for _, i in remainders:
        if assigned >= total:
            break
        shares[i] += 1
        assigned += 1
    return shares


def weight_text(w):
    if math.isnan(w):
        return "nan"
    if math.isinf(w):
        return "inf" if w > 0 else "-inf"
    return w.hex()


def random_case(rng):
    n = rng.choice([0, 1, 2, 3, 5, 8, 17, 64])
    demands = []
    pool = [1.0, 2.0, 0.5, 3.0]  # repeated weights make ties
    for _ in range(n):
        kind = rng.random()
        if kind < 0.06:
            w = 0.0
        elif kind < 0.10:
            w = -rng.random() * 10
        elif kind < 0.13:
            w = float("inf")
        elif kind < 0.16:
            w = float("nan")
        elif kind < 0.45:
            w = rng.choice(pool)
        elif kind < 0.5:
            w = 1e-300 * rng.random()
        else:
            w = rng.random() * 1000
        c = 0 if rng.random() < 0.1 else rng.choice([1, 3, 10, 100, rng.randrange(1, 5000), rng.randrange(1, 1 << 32)])
        demands.append((c, w))
    budget = rng.choice([0, 1, 7, 10, 100, rng.randrange(0, 20000), rng.randrange(0, 1 << 32), (1 << 32) - 1])
    return demands, budget


def main():
    count = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]))
    for _ in range(count):
        demands, budget = random_case(rng)
        shares = allocate(demands, budget)
        fields = [str(budget), str(len(demands))]
        for c, w in demands:
            fields += [str(c), weight_text(w)]
        fields.append("|")
        fields += [str(s) for s in shares]
        print(" ".join(fields))


main()
