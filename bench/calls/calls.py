def greeting(name, title):
    return name + title + "、こんにちは"


total = 0
for i in range(1, 200001):
    text = greeting("利用者" + str(i % 100), "さん")
    total += len(text)
print(total, text)
