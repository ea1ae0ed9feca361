def walk(path, depth):
    if depth == 0:
        if "右左右" in path:
            return 1
        return 0
    return walk(path + "左", depth - 1) + walk(path + "右", depth - 1)


print(walk("", 19))
