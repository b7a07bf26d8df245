import type { Config } from './config';

export interface Options<T extends object = {}> {
  readonly name: string;
  retries?: number;
  transform: (value: T) => Promise<T>;
}

enum Level { Low = 1, High }

export abstract class Service<T> implements Disposable {
  private readonly cache = new Map<string, T>();
  protected constructor(private options: Options<T>) {}

  public async get(key: string): Promise<T | undefined> {
    const value = this.cache.get(key) as T;
    return value satisfies T ? value : undefined;
  }

  abstract dispose(): void;
}

type Pair<K, V> = [key: K, value: V];
const level: Level = Level.High;
declare function assert(value: unknown): asserts value;
