use std::collections::HashMap;

/// A documented struct.
#[derive(Debug, Clone)]
pub struct Counter<'a> {
    words: HashMap<&'a str, usize>,
}

impl<'a> Counter<'a> {
    pub fn add(&mut self, word: &'a str) -> usize {
        let n = self.words.entry(word).or_insert(0);
        *n += 1;
        *n
    }
}

fn main() {
    let mut c = Counter { words: HashMap::new() };
    let text = r#"a "raw" string"#;
    for w in text.split_whitespace() {
        println!("{} -> {}", w, c.add(w));
    }
    let x: u32 = 0b1010_u32 + 1_000;
    match x { 0..=9 => {}, _ => unreachable!() }
}
