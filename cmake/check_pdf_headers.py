#!/usr/bin/env python3
"""Checks that the PDF library's own headers (<mupdf/...>) stay behind its binding: in qx_core only
the device consumers, capture/ and tessellation/, include them; every other source goes through
qx_mupdf. A file that still includes them elsewhere must be listed below with its reason.

Usage: check_pdf_headers.py SOURCE_DIR"""
import pathlib
import re
import sys

DEVICE_CONSUMERS = ('qx_core/src/capture/', 'qx_core/src/tessellation/')

# Files outside the device consumers that still call the library directly, and why.
NOT_YET_BEHIND_THE_BINDING = {
    'qx_core/src/loading/abort_cookie.hpp': 'holds the raw library cookie that every guarded call takes',
    'qx_core/src/loading/links_job.hpp': 'resolves link destinations with raw library calls',
    'qx_core/src/loading/load_job.hpp': 'passes raw library rectangles and documents to the page loop',
    'qx_core/src/loading/load_job.cpp': 'walks pages, annotations and widgets with raw library calls',
    'qx_core/src/page_assets/glyph_cache.cpp': 'renders glyphs of the library fonts the capture recorded',
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]mupdf/', re.MULTILINE)


def main(source_dir):
    root = pathlib.Path(source_dir)
    problems = []
    found = set()
    for path in sorted((root / 'qx_core' / 'src').rglob('*')):
        if path.suffix not in ('.c', '.cpp', '.h', '.hpp') or not path.is_file():
            continue
        name = path.relative_to(root).as_posix()
        if not INCLUDE.search(path.read_text(encoding='utf-8', errors='replace')):
            continue
        if name.startswith(DEVICE_CONSUMERS):
            continue
        found.add(name)
        if name not in NOT_YET_BEHIND_THE_BINDING:
            problems.append(f'{name} includes a PDF library header; use qx_mupdf instead')
    for name in sorted(set(NOT_YET_BEHIND_THE_BINDING) - found):
        problems.append(f'{name} is listed but includes no PDF library header: remove it from the list')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
