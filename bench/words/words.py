vocabulary = ["りんご", "みかん", "ぶどう", "もも", "なし", "かき", "いちご", "すいか", "メロン", "バナナ", "レモン", "キウイ"]
x = 1
parts = []
for i in range(1000000):
    x = (x * 75 + 74) % 65537
    parts.append(vocabulary[x % 12] + " ")
text = "".join(parts)
counts = {}
for word in text.split():
    counts[word] = counts.get(word, 0) + 1
best, most = "", 0
for word, c in counts.items():
    if c > most:
        best, most = word, c
print(best, most, len(counts))
