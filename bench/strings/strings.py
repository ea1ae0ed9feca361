base = "ぽらんては日本語で書くスクリプト言語です。表計算やファイル処理、ウィンドウを使った道具も作れます。"
t = base * 8
n = 0
for _ in range(10000):
    u = t.replace("スクリプト", "プログラム")
    n += len(u) + u.find("道具") + 1
print(n)
