"""Screenshots of the program tests: uncompressed true-colour TGA pictures read into rows of RGB."""
import struct


def read_tga(path):
    """Uncompressed true-colour TGA (types 2) in 16, 24 or 32 bits -> (w, h, rows of (r, g, b))."""
    data = open(path, "rb").read()
    if len(data) < 18:
        raise ValueError(f"{path}: too short")
    id_len, cmap_type, image_type = data[0], data[1], data[2]
    cmap_len, cmap_bits = struct.unpack_from("<H", data, 5)[0], data[7]
    width, height, bits, desc = struct.unpack_from("<HHBB", data, 12)
    if image_type != 2:
        raise ValueError(f"{path}: image type {image_type}, expected 2")
    offset = 18 + id_len + (cmap_len * ((cmap_bits + 7) // 8) if cmap_type else 0)
    step = bits // 8
    if len(data) < offset + width * height * step:
        raise ValueError(f"{path}: pixels missing")
    rows = []
    for y in range(height):
        row = []
        base = offset + y * width * step
        for x in range(width):
            p = base + x * step
            if bits == 16:
                w = data[p] | data[p + 1] << 8
                r, g, b = (w >> 10) & 31, (w >> 5) & 31, w & 31
                row.append((r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2))
            else:
                row.append((data[p + 2], data[p + 1], data[p]))
        rows.append(row)
    if not desc & 0x20:  # bottom-up
        rows.reverse()
    return width, height, rows
