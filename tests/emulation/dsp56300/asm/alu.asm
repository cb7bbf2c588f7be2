; Data ALU: each result goes to X memory from $100 on, its status register to $200 on.
	org	p:$40
start	move	#$100,r0
	move	#$200,r1
	movec	#$ffff,m0
; 1: add with carry out and overflow
	move	#$7fffff,a
	move	#>$000001,x0
	add	x0,a
	move	a1,x:(r0)+
	movec	sr,x:(r1)+
; 2: subtract to a negative result
	clr	b
	move	#>$000010,y0
	sub	y0,b
	move	b1,x:(r0)+
	movec	sr,x:(r1)+
; 3: multiply -1 by -1 needs the extension
	move	#$800000,x0
	mpy	x0,x0,a
	move	a2,x:(r0)+
	movec	sr,x:(r1)+
; 4: multiply-accumulate with rounding
	clr	a
	move	#$400000,x0
	move	#$200000,y0
	macr	x0,y0,a
	move	a1,x:(r0)+
	movec	sr,x:(r1)+
; 5: logic
	move	#$f0f0f0,a1
	move	#$ff00ff,x1
	and	x1,a
	move	a1,x:(r0)+
	move	#>$0000ff,y1
	or	y1,a
	move	a1,x:(r0)+
	eor	x1,a
	move	a1,x:(r0)+
	not	a
	move	a1,x:(r0)+
; 9: shifts and rotates
	move	#$800001,a1
	lsl	a
	move	a1,x:(r0)+
	movec	sr,x:(r1)+
	lsr	a
	move	a1,x:(r0)+
	rol	a
	move	a1,x:(r0)+
	ror	a
	move	a1,x:(r0)+
; 13: arithmetic shifts of the whole accumulator
	move	#$c00000,b
	asl	b
	move	b1,x:(r0)+
	movec	sr,x:(r1)+
	asr	b
	asr	b
	move	b1,x:(r0)+
; 15: compare and transfer
	move	#>$000005,a
	move	#>$000007,b
	cmp	a,b
	movec	sr,x:(r1)+
	tfr	b,a
	move	a1,x:(r0)+
	tst	a
	movec	sr,x:(r1)+
	neg	a
	move	a1,x:(r0)+
	abs	a
	move	a1,x:(r0)+
; 18: division steps: 0.25 / 0.5 = 0.5
	move	#$200000,a
	move	#$400000,x0
	and	#$fe,ccr
	rep	#24
	div	x0,a
	move	a0,x:(r0)+
; 19: normalise
	move	#$000800,a
	move	#0,r2
	tst	a
	rep	#12
	norm	r2,a
	move	r2,x:(r0)+
	move	a1,x:(r0)+
; 21: rounding ties go to even
	move	#$123456,a1
	move	#$800000,a0
	rnd	a
	move	a1,x:(r0)+
	move	#$123457,a1
	move	#$800000,a0
	rnd	a
	move	a1,x:(r0)+
; 23: adc and sbc
	clr	a
	move	#>1,x0
	move	#0,x1
	or	#$01,ccr
	adc	x,a
	move	a0,x:(r0)+
done	jmp	done
