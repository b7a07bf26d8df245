(ns demo.core
  (:require [clojure.string :as str]))

;; A comment
(defn greet
  "Docstring."
  [name & {:keys [loud] :or {loud false}}]
  (let [text (str "Hello, " name "!")]
    (if loud (str/upper-case text) text)))

(def numbers #{1 2 3})
(defmacro unless [test & body] `(if (not ~test) (do ~@body)))
(println (greet "x" :loud true) \a 1.5M #"re.*x")
