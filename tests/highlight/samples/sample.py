#!/usr/bin/env python3
"""Module docstring."""
import os
from typing import Optional


@dataclass
class Point:
    x: int = 0
    y: int = 0

    def norm(self) -> float:
        return (self.x ** 2 + self.y ** 2) ** 0.5


def read(path: str, limit: Optional[int] = None) -> str:
    # comment
    with open(path, "rb") as f:
        data = f.read(limit or -1)
    text = f"{path!r}: {len(data):>8} bytes"
    pattern = r"\d+\s*"
    return text if data else b'empty'.decode()


lambda x: x + 1
print([i * 2 for i in range(10) if i % 2 == 0], {'a': 1}, 0x1f, 1e-3)
