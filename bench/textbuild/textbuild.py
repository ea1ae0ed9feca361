pieces = []
for i in range(1, 200001):
    pieces.append("項目" + str(i) + "、")
text = "".join(pieces)
print(len(text), text.count("7、"), text.find("項目123456、") + 1)
