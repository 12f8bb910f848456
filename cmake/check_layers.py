#!/usr/bin/env python3
"""Checks the project's link graph (written by cmake/QxLayers.cmake): no cycle among our libraries,
and the lower libraries reach none of the window system, Vulkan, the shader compiler or the GUI
toolkit, nor the framework above them."""
import sys

FORBIDDEN = {  # library -> what it must never reach, directly or through others
    'qx_base': {'qx_engine', 'qx_shell', 'qx_render', 'qx_gui', 'qx_gpu', 'qx_imgui', 'SDL2::SDL2',
                'Vulkan::Vulkan', 'PkgConfig::SHADERC', 'mupdf'},
    'qx_tess': {'qx_engine', 'qx_shell', 'qx_render', 'qx_gui', 'qx_gpu', 'qx_imgui', 'SDL2::SDL2',
                'Vulkan::Vulkan', 'PkgConfig::SHADERC'},
    'qx_msdf': {'qx_engine', 'qx_shell', 'qx_render', 'qx_gui', 'qx_gpu', 'qx_imgui', 'SDL2::SDL2',
                'Vulkan::Vulkan', 'PkgConfig::SHADERC'},
    'qx_mupdf': {'qx_engine', 'qx_shell', 'qx_render', 'qx_gui', 'qx_gpu', 'qx_imgui', 'SDL2::SDL2',
                 'Vulkan::Vulkan', 'PkgConfig::SHADERC'},
    'qx_gpu': {'qx_engine', 'qx_shell', 'qx_render', 'qx_gui', 'qx_imgui'},
    'qx_engine': {'qx_shell', 'qx_render', 'qx_gui', 'qx_gpu', 'qx_imgui', 'SDL2::SDL2', 'Vulkan::Vulkan'},
    'qx_shell': {'qx_render', 'qx_gui', 'qx_gpu', 'qx_imgui', 'Vulkan::Vulkan'},
    'qx_render': {'qx_gui', 'qx_imgui'},
}


def main(path):
    graph = {}
    for line in open(path):
        name, _, deps = line.partition(':')
        graph[name.strip()] = [d for d in deps.split() if not d.startswith('$<')]
    problems = []
    # a cycle among our own libraries
    state = {}

    def visit(node, stack):
        state[node] = 1
        for dep in graph.get(node, []):
            if dep not in graph:
                continue
            if state.get(dep) == 1:
                problems.append('cycle: ' + ' -> '.join(stack[stack.index(dep):] + [dep]))
            elif dep not in state:
                visit(dep, stack + [dep])
        state[node] = 2

    for node in graph:
        if node not in state:
            visit(node, [node])

    def reach(node):
        seen, todo = set(), [node]
        while todo:
            for dep in graph.get(todo.pop(), []):
                if dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        return seen

    for library, banned in FORBIDDEN.items():
        if library not in graph:
            problems.append(f'{library} is missing from the link graph')
            continue
        for hit in sorted(reach(library) & banned):
            problems.append(f'{library} reaches {hit}')
    for p in problems:
        print(p)
    print(f'{len(graph)} libraries checked, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
