"""Independent cycle check for the random effect graphs: graphlib's topological sorter on each graph.

Input: a JSON list of graphs, each an object mapping a pass name to the names it depends on.
Output: a JSON list of the same length, true where the graph has a cycle.
"""
import graphlib
import json
import sys


def has_cycle(graph):
    try:
        graphlib.TopologicalSorter(graph).prepare()
    except graphlib.CycleError:
        return True
    return False


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        graphs = json.load(source)
    with open(sys.argv[2], "w", encoding="utf-8") as target:
        json.dump([has_cycle(graph) for graph in graphs], target)


if __name__ == "__main__":
    main()
